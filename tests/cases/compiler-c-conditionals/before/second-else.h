/* second-else */
