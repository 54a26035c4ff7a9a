/* after-else */
