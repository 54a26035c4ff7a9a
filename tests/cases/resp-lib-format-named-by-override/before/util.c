/* A headerless source whose whole content is one int. */
int util;
