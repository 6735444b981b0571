window.QUILLBOX_CONFIG = {
  containerID: "iCloud.com.kelm.Quillbox",
  apiToken: "0000000000000000000000000000000000000000000000000000000000000000",
  environment: "production",
  serviceURL: "https://api.apple-cloudkit.com",
  pollIntervalSeconds: 30,
};
