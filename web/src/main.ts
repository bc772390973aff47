import { application } from "./shell/bridge";

const app = document.getElementById("app");
if (app) {
  const heading = document.createElement("h1");
  heading.textContent = "Brightquill";
  app.append(heading);
  void application.version().then((version) => {
    heading.title = version;
  });
}
