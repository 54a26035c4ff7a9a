/* second piece of -I */
