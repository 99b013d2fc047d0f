/* A bare word, not C, present before the run starts. */
old
