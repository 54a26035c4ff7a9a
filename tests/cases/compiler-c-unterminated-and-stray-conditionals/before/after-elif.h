/* after-elif */
