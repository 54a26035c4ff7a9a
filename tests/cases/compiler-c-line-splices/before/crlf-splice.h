/* crlf-splice */
