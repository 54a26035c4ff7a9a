/* between-comments */
