// The about view.
