// The timers page in headless Chromium against a real dashboard: a start published by a sync client
// shows on the page, and a start pressed on the page reaches a sync client.
//   node timers_page.mjs DASHBOARD_EXE SYNC_PROBE_EXE

import { spawn, execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { promisify } from "node:util";
import { chromium } from "playwright-core";

const [dashboardExe, probeExe] = process.argv.slice(2);
const CHROMIUM = process.env.QUORVEL_CHROMIUM || "/usr/bin/chromium";
const run = promisify(execFile);

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exitCode = 1;
}

async function startDashboard() {
  const child = spawn(dashboardExe, ["--port", "0", "--serve-version", "1.8.40"], { stdio: ["ignore", "pipe", "inherit"] });
  const base = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const m = out.match(/listening on (http:\/\/\S+)/);
      if (m) resolve(m[1]);
    });
    child.on("exit", (code) => reject(new Error(`dashboard exited with ${code}`)));
    setTimeout(() => reject(new Error("dashboard did not start")), 20000);
  });
  return { child, base };
}

async function main() {
  if (!dashboardExe || !probeExe) throw new Error("usage: node timers_page.mjs DASHBOARD_EXE SYNC_PROBE_EXE");
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing: run scripts/install-deps.sh`);
  const { child, base } = await startDashboard();
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--no-first-run"],
  });
  try {
    const page = await browser.newPage();
    page.on("pageerror", (e) => fail(`page error: ${e.message}`));

    // 1. An overlay starts a match on Narrows 30 s in: the page shows the map, a running clock below
    //    14:30 and offers Pause.
    await page.goto(`${base}/room/WEBONE`);
    await page.waitForSelector("#items li");
    await run(probeExe, [base, "WEBONE", "publish-start", "narrows", "30"]);
    await page.waitForFunction(() => document.getElementById("map").textContent === "NARROWS", null, { timeout: 10000 });
    await page.waitForFunction(() => document.getElementById("start").textContent === "Pause", null, { timeout: 10000 });
    const first = await page.textContent("#clock");
    await page.waitForFunction((was) => document.getElementById("clock").textContent !== was, first, { timeout: 5000 });
    const [m, s] = (await page.textContent("#clock")).split(":").map(Number);
    if (!(m * 60 + s <= 870 && m * 60 + s > 840)) fail(`clock ${m}:${s} is not just below 14:30`);
    const rows = await page.$$eval("#items li .name", (els) => els.map((e) => e.textContent));
    if (rows.join(",") !== "SNIPER,ROCKETS") fail(`items on Narrows: ${rows}`);

    // 2. A start pressed on the page reaches an overlay's sync client.
    await page.goto(`${base}/room/WEBTWO`);
    await page.waitForSelector("#items li");
    await page.waitForFunction(() => document.getElementById("status").textContent.startsWith("live"), null, { timeout: 10000 });
    const waiting = run(probeExe, [base, "WEBTWO", "wait-running", "15"]);
    await page.click("#start");
    const { stdout } = await waiting;
    if (!/^pit \d+(\.\d+)?$/m.test(stdout.trim())) fail(`probe adopted "${stdout.trim()}"`);
    console.log(`page start reached the sync client: ${stdout.trim()}`);
  } finally {
    await browser.close();
    child.kill("SIGTERM");
  }
}

main().then(
  () => { if (!process.exitCode) console.log("timers page: ok"); },
  (e) => { fail(e.stack || String(e)); },
);
