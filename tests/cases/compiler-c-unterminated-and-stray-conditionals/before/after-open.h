/* after-open */
