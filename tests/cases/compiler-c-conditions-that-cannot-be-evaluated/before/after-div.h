/* after-div */
