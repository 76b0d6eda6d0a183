# The two front ends (GTK window, browser edition); written by their own step.
