import { startPage } from "./frame/api";

const app = document.getElementById("app");
if (app) void startPage(app);
