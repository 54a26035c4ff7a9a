/* after-string */
