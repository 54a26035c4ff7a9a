/* Has no includes, so scanning it adds no dependency. */
int util;
