/* in-comment */
