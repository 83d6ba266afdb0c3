// The settings view. The group "外观" (theme and accent) belongs to the page's shell.

// The controls of the settings view take their values from the settings read at start.
function applySettingsView(s) {
}
