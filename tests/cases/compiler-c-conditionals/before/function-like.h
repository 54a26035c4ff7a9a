/* function-like */
