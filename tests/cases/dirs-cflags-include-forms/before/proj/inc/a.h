/* first -I */
