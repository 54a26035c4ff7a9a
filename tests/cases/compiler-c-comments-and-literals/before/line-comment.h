/* line-comment */
