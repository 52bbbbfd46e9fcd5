// What the parts of the page share: what the strip shows, the page's elements
// and messages, and the way it asks the server. Each field of `shown` is set
// by the part named beside it only; the others read it.

export const $ = (id) => document.getElementById(id);

export const shown = {
    day: null,        // the /api/day answer shown (calendar.js)
    selection: null,  // {fromUs, toUs} dragged on the strip or typed as the clip (strip.js, clip.js)
    playhead: null,   // the playing time, drawn on the strip (player.js)
};

export function say(id, text, isError = true) {
    const element = $(id);
    element.textContent = text || "";
    element.classList.toggle("error", Boolean(text) && isError);
}

// The body of a refusal is one line saying what was wrong.
export async function answerError(response) {
    const text = (await response.text()).trim();
    return text || `the server answered ${response.status}`;
}

// A 401 means the token is no longer taken: the sign-in comes next.
export function checkSignedIn(response) {
    if (response.status === 401) {
        window.location.assign("/login");
        throw new Error("the access token is needed again");
    }
}

export async function getJson(url) {
    const response = await fetch(url, { cache: "no-store", credentials: "same-origin" });
    checkSignedIn(response);
    if (!response.ok) throw new Error(await answerError(response));
    return response.json();
}
