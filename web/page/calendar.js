// The days: the calendar of the days that hold audio, and the day shown on
// the strip, which every other part reads (shown.day).

import { updateClipLink } from "./clip.js";
import { $, getJson, say, shown } from "./page.js";
import { listEvents, showFirstAudio } from "./strip.js";
import { dateText, learnZone, pad } from "./time.js";

const MONTHS = ["January", "February", "March", "April", "May", "June", "July",
    "August", "September", "October", "November", "December"];
const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
const DAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

let days = [];  // /api/days, newest first

// "Friday 1 January 2027" of "2027-01-01".
function dayName(date) {
    const [y, m, d] = date.split("-").map(Number);
    return `${DAY_NAMES[new Date(Date.UTC(y, m - 1, d)).getUTCDay()]} ${d} ${MONTHS[m - 1]} ${y}`;
}

function todayText() { return dateText(Date.now() * 1000); }

function renderCalendar() {
    const calendar = $("calendar");
    calendar.replaceChildren();
    const byMonth = new Map();
    for (const entry of days) {
        const month = entry.date.slice(0, 7);
        if (!byMonth.has(month)) byMonth.set(month, new Map());
        byMonth.get(month).set(entry.date, entry.logs);
    }
    const today = todayText();
    for (const [month, logsByDate] of byMonth) {
        const [y, m] = month.split("-").map(Number);
        const box = document.createElement("section");
        box.className = "month";
        const title = document.createElement("h3");
        title.textContent = `${MONTHS[m - 1]} ${y}`;
        const grid = document.createElement("table");
        const head = grid.createTHead().insertRow();
        for (const name of WEEKDAYS) {
            const th = document.createElement("th");
            th.scope = "col";
            th.textContent = name;
            head.appendChild(th);
        }
        const body = grid.createTBody();
        const first = (new Date(Date.UTC(y, m - 1, 1)).getUTCDay() + 6) % 7;  // Monday first
        const length = new Date(Date.UTC(y, m, 0)).getUTCDate();
        let row = body.insertRow();
        for (let i = 0; i < first; ++i) row.insertCell();
        for (let d = 1; d <= length; ++d) {
            if (row.cells.length === 7) row = body.insertRow();
            const cell = row.insertCell();
            const date = `${month}-${pad(d)}`;
            const logs = logsByDate.get(date);
            let mark = cell;
            if (logs !== undefined) {
                const button = document.createElement("button");
                button.type = "button";
                button.textContent = String(d);
                button.dataset.date = date;
                button.title = `${date}: ${logs} log${logs === 1 ? "" : "s"}`;
                button.setAttribute("aria-label", button.title);
                button.setAttribute("aria-pressed", String(shown.day !== null && shown.day.date === date));
                button.addEventListener("click", () => showDay(date));
                cell.appendChild(button);
                mark = button;
            } else {
                cell.textContent = String(d);
                cell.className = "empty";
            }
            if (date === today) {
                cell.classList.add("today");
                mark.setAttribute("aria-current", "date");
            }
        }
        while (row.cells.length < 7) row.insertCell();
        box.append(title, grid);
        calendar.appendChild(box);
    }
}

export async function loadDays() {
    try {
        const answer = await getJson("/api/days");
        days = answer.days || [];
        say("days-message", answer.index ? `Shown from the logs' names: ${answer.index}` : "", false);
        if (!days.length) say("days-message", "The archive holds no logs yet.", false);
    } catch (error) {
        say("days-message", `The days cannot be listed: ${error.message}`);
    }
    renderCalendar();
    if (days.length && !shown.day) showDay(days[0].date);
}

// The day asked for last is the one shown, whichever answer comes first.
let dayAsked = 0;

export async function showDay(date) {
    const asked = ++dayAsked;
    let answer;
    try {
        answer = await getJson(`/api/day?date=${encodeURIComponent(date)}`);
    } catch (error) {
        if (asked === dayAsked) say("day-message", `${date} cannot be shown: ${error.message}`);
        return false;
    }
    learnZone(answer);
    if (asked !== dayAsked) return false;
    const another = !shown.day || shown.day.date !== answer.date;
    shown.day = answer;
    say("day-message", "");
    if (another) showFirstAudio();
    listEvents();
    const logs = answer.logs.length;
    $("day-title").textContent = `${dayName(date)}: ${logs} log${logs === 1 ? "" : "s"}`;
    renderCalendar();
    updateClipLink();
    return true;
}

// The date after `date` that holds logs, if any (days are newest first).
export function nextDate(date) {
    let next = null;
    for (const entry of days) if (entry.date > date) next = entry.date;
    return next;
}

// The date before `date` that holds logs, if any.
export function previousDate(date) {
    return days.find((entry) => entry.date < date)?.date ?? null;
}
