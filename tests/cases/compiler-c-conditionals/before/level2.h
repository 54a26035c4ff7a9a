/* level2 */
