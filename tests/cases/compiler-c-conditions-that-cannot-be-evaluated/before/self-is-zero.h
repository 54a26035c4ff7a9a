/* self-is-zero */
