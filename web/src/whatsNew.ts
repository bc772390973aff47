const main = document.getElementById("whats-new");
if (main) main.textContent = "What's New in Brightquill";
