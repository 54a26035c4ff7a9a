/* in-spliced-string */
