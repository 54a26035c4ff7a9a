/* not-ifdef */
