/* Earlier content at an output's name, recognisable by its single word. */
old
