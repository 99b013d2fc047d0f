/* Stands where the run writes its generated header, replacing this word. */
old
