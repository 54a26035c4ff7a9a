/* spliced-keyword */
