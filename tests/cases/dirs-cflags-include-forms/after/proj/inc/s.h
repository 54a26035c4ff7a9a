/* -I before INCLUDE */
