/* after-apostrophe */
