/* first-after-comment */
