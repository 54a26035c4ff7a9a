/* wrong-args */
