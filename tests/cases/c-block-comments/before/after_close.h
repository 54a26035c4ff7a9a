/* a comment left open at the end of a header
