/* after-spliced-comment */
