// The one player: an hour of audio at a time from where it is asked to play,
// the next hour and the next day with audio after it, the playing time shown
// in words and on the strip, and the keys that play, pause and move it.

import { nextDate, showDay } from "./calendar.js";
import { $, say, shown } from "./page.js";
import { drawStrip, followIntoNewDay, followPlayhead } from "./strip.js";
import { HOUR_US, isoUtc, stationText, US_PER_S } from "./time.js";

const player = $("player");
let windowRange = null;  // {fromUs, toUs} of the clip the player holds

// The start of the log that covers `us`, or of the next one of the day; null
// when the day has no log from `us` on.
function audioFrom(us) {
    let best = null;
    for (const log of shown.day ? shown.day.logs : []) {
        if (log.toUs <= us) continue;
        const start = Math.max(us, log.fromUs);
        if (best === null || start < best) best = start;
    }
    return best;
}

function lastEnd() {
    return shown.day && shown.day.logs.length ? Math.max(...shown.day.logs.map((log) => log.toUs)) : null;
}

// Plays from `us` an hour at most, not past the day's last log.
export function playFrom(us, autoplay = true) {
    const from = audioFrom(us);
    if (from === null) {
        say("play-message", `No log holds audio from ${stationText(us)} on.`);
        return false;
    }
    const to = Math.min(from + HOUR_US, lastEnd());
    windowRange = { fromUs: from, toUs: to };
    say("play-message", "");
    player.src = `/audio?from=${encodeURIComponent(isoUtc(from))}&to=${encodeURIComponent(isoUtc(to))}`;
    showPosition();
    if (autoplay) player.play().catch((error) => {
        if (error.name !== "AbortError") say("play-message", `The audio cannot play: ${error.message}`);
    });
    return true;
}

function positionUs() {
    return windowRange ? windowRange.fromUs + Math.round(player.currentTime * US_PER_S) : null;
}

function showPosition() {
    const us = positionUs();
    $("position").textContent = us === null ? "Nothing is playing."
        : `${player.paused ? "Paused at" : "Playing"} ${stationText(us)}`;
    shown.playhead = us;
    followPlayhead();
    drawStrip();
}

// Moves the playing time by `deltaUs`, within the clip the player holds or
// by asking for the clip from the new time.
function seekBy(deltaUs) {
    const now = positionUs();
    if (now === null) return;
    const target = now + deltaUs;
    if (target >= windowRange.fromUs && target < windowRange.toUs) {
        player.currentTime = (target - windowRange.fromUs) / US_PER_S;
        showPosition();
    } else {
        playOn(Math.max(target, shown.day ? shown.day.startUs : target), !player.paused);
    }
}

// As playFrom, and past the day's last log from the next day that holds
// audio, which the strip then shows.
export async function playOn(us, autoplay = true) {
    if (audioFrom(us) === null && shown.day) {
        const date = nextDate(shown.day.date);
        if (date && await showDay(date)) {
            followIntoNewDay();
            return playFrom(Math.max(us, shown.day.startUs), autoplay);
        }
        say("play-message", "The end of the archive.", false);
        return false;
    }
    return playFrom(us, autoplay);
}

function togglePlay() {
    if (!windowRange) {
        if (shown.day) playFrom(shown.selection ? shown.selection.fromUs : shown.day.startUs);
        return;
    }
    if (player.paused) player.play().catch(() => {}); else player.pause();
}

export function attachPlayer() {
    player.addEventListener("timeupdate", showPosition);
    player.addEventListener("pause", showPosition);
    player.addEventListener("play", showPosition);
    player.addEventListener("error", () => {
        if (player.getAttribute("src")) say("play-message", "The audio of this time cannot be played.");
    });
    // The next hour follows; past the day's last log, the next day with logs.
    player.addEventListener("ended", () => { if (windowRange) playOn(windowRange.toUs); });
    // Keys act everywhere but where they type or act themselves.
    document.addEventListener("keydown", (event) => {
        const target = event.target;
        if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement
            || target instanceof HTMLSelectElement || target instanceof HTMLButtonElement
            || target instanceof HTMLAnchorElement || target === player || target.isContentEditable)
            return;
        if (event.ctrlKey || event.altKey || event.metaKey) return;
        if (event.key === " ") togglePlay();
        else if (event.key === "ArrowLeft") seekBy((event.shiftKey ? -60 : -10) * US_PER_S);
        else if (event.key === "ArrowRight") seekBy((event.shiftKey ? 60 : 10) * US_PER_S);
        else return;
        event.preventDefault();
    });
}
