/* after-unterminated */
