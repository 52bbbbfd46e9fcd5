// The logger's live status at the top of the page: the status stream of
// /events, drawn as it comes, and asked for again after a refusal.

import { $, getJson } from "./page.js";
import { lengthText, pad, stationText, US_PER_S } from "./time.js";

function renderStatus(status) {
    const details = $("now-details"), alarms = $("now-alarms"), state = $("now-state");
    alarms.replaceChildren();
    state.className = "now-state";
    if (!status.running) {
        state.textContent = "VELDORAN is not running";
        state.classList.add("stopped");
        details.hidden = true;
        return;
    }
    details.hidden = false;
    if (status.recording) {
        const since = status.logStarted ? ` since ${stationText(status.logStarted * US_PER_S)}` : "";
        state.textContent = `Recording${since}`;
        state.classList.add("recording");
    } else {
        state.textContent = "Not recording";
        state.classList.add("idle");
    }
    if (status.recording && status.inputOk === false) state.textContent += ": no audio reaches the log";
    $("now-drive").textContent = status.drive || "–";
    $("now-log").textContent = status.log || "–";
    const peak = Number(status.peak);
    const shown = Number.isFinite(peak) && peak > -144 ? Math.max(-60, Math.min(0, peak)) : -60;
    $("now-meter-bar").style.width = `${((shown + 60) / 60) * 100}%`;
    $("now-meter-bar").classList.toggle("hot", shown > -6);
    $("now-meter").setAttribute("aria-valuenow", String(shown));
    $("now-peak").textContent = Number.isFinite(peak) && peak > -144 ? `${peak.toFixed(1)} dBFS` : "silence";
    $("now-silent").textContent = lengthText(status.silentSeconds || 0);
    const available = Math.max(0, Math.floor(status.secondsAvailable || 0));
    $("now-available").textContent = `${Math.floor(available / 3600)}:${pad(Math.floor((available % 3600) / 60))}`;
    $("now-lost").textContent = String(status.framesLost || 0);
    for (const name of status.alarms || []) {
        const badge = document.createElement("li");
        badge.className = "alarm";
        badge.textContent = name;
        alarms.appendChild(badge);
    }
}

// EventSource tries again by itself after a dropped stream, but not after a
// refusal (503 for too many streams, 401 for a token no longer taken): then
// the page asks once for the status (which leads to the sign-in on a 401)
// and starts the stream again after a while.
export function watchStatus() {
    const source = new EventSource("/events");
    source.addEventListener("status", (event) => {
        try { renderStatus(JSON.parse(event.data)); } catch (error) { /* a broken line: the next one comes */ }
    });
    source.addEventListener("error", () => {
        const state = $("now-state");
        state.textContent = "The archive server cannot be reached; trying again…";
        state.className = "now-state stopped";
        if (source.readyState !== EventSource.CLOSED) return;
        setTimeout(() => {
            getJson("/api/status").then(renderStatus).catch(() => {});
            watchStatus();
        }, 5000);
    });
}

