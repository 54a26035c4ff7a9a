/* spliced-into-comment */
