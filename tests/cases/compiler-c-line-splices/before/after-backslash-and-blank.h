/* after-backslash-and-blank */
