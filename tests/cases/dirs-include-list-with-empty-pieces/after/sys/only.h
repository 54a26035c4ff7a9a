/* quoted, found through INCLUDE */
