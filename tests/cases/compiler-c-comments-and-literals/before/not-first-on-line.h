/* not-first-on-line */
