// Page configuration, read once by main.js at load. The build fills in the
// quoted values of apiToken, environment and serviceURL from its settings, so
// each stays on a line of its own, double-quoted. The token is never committed.
window.QUILLBOX_CONFIG = {
  containerID: "iCloud.com.kelm.Quillbox",
  apiToken: "0000000000000000000000000000000000000000000000000000000000000000",
  // production for a released phone app, development for a development install.
  environment: "production",
  serviceURL: "https://api.apple-cloudkit.com",
  // Seconds between automatic refreshes; never less than 10 in effect.
  pollIntervalSeconds: 30,
};
