// Benchmarks of the real program (build/solvenna under Xvfb, with the fake chat server and the
// fake guard service). Prints one line per figure: "figure<TAB>value<TAB>unit".
//   node tests/bench/program-bench.js
// tests/bench/run.sh puts these lines and the stage-1 figures into one table.
import { startDesktop, launchApp } from '../e2e/support/harness.js';
import { startFakeTikFinity } from '../../tools/fake-tikfinity/index.js';
import { startFakeGuardService, SAMPLE_WORDS_FILE, SAMPLE_RULES_FILE } from '../../tools/fake-guard-service/index.js';
import { saveSettings, waitIn, waitFor, processTreeMemory, sleep } from '../e2e/support/program-session.js';

const STARTS = 5;
const LATENCY_COMMENTS = 220;
const LATENCY_WARM_UP = 20;
const FLOOD_MESSAGES = 10_000;
const FLOOD_VIEWERS = 5_000;
// A busy live chat, far above what one stream's viewers type, yet a rate at which the console
// answers each comment before the next pile-up. Sending the whole flood at once instead puts
// thousands of AI checks in flight together, and the browser and page keep the memory of that
// peak; the burst row below shows that figure on its own.
const FLOOD_RATE = 200;
const PAGE_WORDS = 10_000;
const PAGE_MESSAGES = 5_000;

const row = (figure, value, unit) => console.log(`${figure}\t${value}\t${unit}`);
const median = (list) => {
    const sorted = [...list].sort((a, b) => a - b);
    return sorted[Math.floor((sorted.length - 1) / 2)];
};
const percentile = (list, p) => {
    const sorted = [...list].sort((a, b) => a - b);
    return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};
const mib = (kib) => (kib / 1024).toFixed(0);

// Messages `from`..`from + FLOOD_MESSAGES - 1`, each at its due time of a steady `rate` per
// second (all at once when rate is null), then waits until the console has settled: the
// service has heard no new check for two seconds.
async function flood(chat, service, { from, firstViewer = 0, rate }) {
    const t0 = performance.now();
    for (let i = 0; i < FLOOD_MESSAGES; i += 1) {
        if (rate !== null) {
            const due = t0 + (i * 1000) / rate;
            const wait = due - performance.now();
            if (wait > 1) await sleep(wait);
        } else if (i % 500 === 499) {
            await sleep(20);
        }
        chat.sendChat(viewerMessage(from + i, firstViewer));
    }
    const checks = () => service.requests.filter((r) => r.path === '/api/check').length;
    let last = -1;
    while (checks() !== last) {
        last = checks();
        await sleep(2000);
    }
}

async function mainWindowVisible(desktop) {
    const out = await desktop.x('xdotool', 'search', '--onlyvisible', '--name', '^Solvenna$').catch(() => '');
    return out.trim() !== '';
}

// Time from spawning the program to its main window being mapped. The console asks for the
// window only after two drawn frames, so a map before the shell's 2 s fallback means a drawn page.
async function startTimes(desktop) {
    const times = [];
    for (let i = 0; i < STARTS; i += 1) {
        const t0 = performance.now();
        const launching = launchApp(desktop);
        let mappedAt = null;
        while (mappedAt === null && performance.now() - t0 < 20000) {
            if (await mainWindowVisible(desktop)) mappedAt = performance.now() - t0;
        }
        const app = await launching;
        const drawn = await app.evaluate('main', `performance.getEntriesByType('paint').length > 0`);
        await app.stop();
        if (mappedAt === null || !drawn) throw new Error('the main window did not come up with a drawn page');
        times.push(mappedAt);
    }
    return times;
}

function viewerMessage(i, firstViewer = 0) {
    const viewer = firstViewer + (i % FLOOD_VIEWERS);
    const comments = [
        'こんばんは！',
        '今日の配信たのしい',
        'その服かわいいね',
        '初見です',
        'www',
        '次の曲なに？',
        '8888',
        'おつかれさま',
    ];
    const comment =
        i % 97 === 0 ? `死ねとか言うなよ ${i}` : `${comments[i % comments.length]}${i % 3 === 0 ? ` ${i}` : ''}`;
    return { comment, nickname: `視聴者${viewer}`, uniqueId: `viewer_${viewer}`, userId: String(100000 + viewer) };
}

// Runs the console's own engine module inside the console page at a shared dictionary of
// PAGE_WORDS words, over generated chat; answers decisions per second.
const PAGE_STAGE1 = `(async () => {
    const { CommentGuardEngine } = await import('./filter.js');
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const pick = (text) => text[Math.floor(random() * text.length)];
    const KANA = 'あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん';
    const words = [];
    for (let i = 0; i < ${PAGE_WORDS}; i += 1) {
        let word = '';
        const length = 3 + Math.floor(random() * 4);
        for (let k = 0; k < length; k += 1) word += pick(KANA);
        words.push({ id: i + 1, word, normalized: '', category: 'other', note: '', added_by_tiktok_id: '', created_at: '' });
    }
    words[17].word = '死ね';
    const engine = new CommentGuardEngine();
    engine.setSharedWords(words);
    const base = ['こんばんは！', '今日の配信たのしい', 'その服かわいいね', '初見です', 'www', '次の曲なに？', 'もう死ねよ', '8888'];
    const messages = [];
    for (let i = 0; i < ${PAGE_MESSAGES}; i += 1) {
        let extra = '';
        for (let k = 0; k < Math.floor(random() * 12); k += 1) extra += pick(KANA);
        messages.push({ comment: base[i % base.length] + extra, nickname: 'viewer' + (i % 1500), userId: String(i % 1500), uniqueId: '' });
    }
    for (let i = 0; i < 300; i += 1) engine.evaluateLocal(messages[i]);
    const t0 = performance.now();
    for (const message of messages) engine.evaluateLocal(message);
    const seconds = (performance.now() - t0) / 1000;
    return { perSecond: ${PAGE_MESSAGES} / seconds, words: engine.sharedWords ? engine.sharedWords.length : null };
})()`;

async function main() {
    const desktop = await startDesktop();
    const chat = await startFakeTikFinity({ port: 0 });
    const service = await startFakeGuardService({
        port: 0,
        wordsFile: SAMPLE_WORDS_FILE,
        rulesFile: SAMPLE_RULES_FILE,
    });
    let app = null;
    try {
        const starts = await startTimes(desktop);
        row(`start → main window mapped, page drawn (median of ${STARTS})`, median(starts).toFixed(0), 'ms');

        app = await launchApp(desktop);
        await saveSettings(app, { passcode: 'ostrel', tiktokId: 'bench', apiBase: service.url, tfUrl: chat.url });
        await waitIn(app, 'main', `document.getElementById('txt-tf').textContent === 'TikFinity 接続中'`);
        await sleep(3000);
        const idle = processTreeMemory(app.pid);
        row(`resident memory idle, whole process tree (${idle.processes} processes), RSS`, mib(idle.rssKiB), 'MiB');
        row('resident memory idle, whole process tree, PSS', mib(idle.pssKiB), 'MiB');

        await flood(chat, service, { from: 0, rate: FLOOD_RATE });
        const flooded = processTreeMemory(app.pid);
        const paced = `${FLOOD_VIEWERS} viewers at ${FLOOD_RATE} messages/s`;
        row(`resident memory after ${FLOOD_MESSAGES} messages from ${paced}, RSS`, mib(flooded.rssKiB), 'MiB');
        row(`resident memory after ${FLOOD_MESSAGES} messages from ${paced}, PSS`, mib(flooded.pssKiB), 'MiB');
        // The same viewers go on talking: a leak shows as growth over these messages.
        await flood(chat, service, { from: FLOOD_MESSAGES, rate: FLOOD_RATE });
        const longer = processTreeMemory(app.pid);
        row(`resident memory after ${2 * FLOOD_MESSAGES} messages from ${paced}, RSS`, mib(longer.rssKiB), 'MiB');
        row(`resident memory after ${2 * FLOOD_MESSAGES} messages from ${paced}, PSS`, mib(longer.pssKiB), 'MiB');

        await app.evaluate(
            'overlay',
            `(() => {
                window.__cardTimes = new Map();
                new MutationObserver((records) => {
                    const now = Date.now();
                    for (const r of records) for (const node of r.addedNodes) {
                        const meta = node.querySelector && node.querySelector('.alert-meta');
                        if (meta) window.__cardTimes.set(meta.textContent.split('投稿者：')[1], now);
                    }
                }).observe(document.getElementById('alert-stack'), { childList: true });
            })()`,
        );
        const latencies = [];
        for (let i = 0; i < LATENCY_COMMENTS; i += 1) {
            const nickname = `latency${i}`;
            const sentAt = Date.now();
            chat.sendChat({ comment: `お前なんか死ねよ ${i}`, nickname, uniqueId: nickname, userId: `lat${i}` });
            const shownAt = await waitFor(
                () => app.evaluate('overlay', `window.__cardTimes.get(${JSON.stringify(nickname)}) ?? null`),
                {
                    timeout: 10000,
                    interval: 2,
                    what: `the card of ${nickname}`,
                },
            );
            if (i >= LATENCY_WARM_UP) latencies.push(shownAt - sentAt);
        }
        row(
            `chat frame → card in overlay DOM, dictionary hit, median (${latencies.length} comments)`,
            median(latencies).toFixed(0),
            'ms',
        );
        row(
            `chat frame → card in overlay DOM, dictionary hit, p99 (${latencies.length} comments)`,
            percentile(latencies, 99).toFixed(0),
            'ms',
        );

        // New viewers, so that nearly every message needs the service, all sent within a second.
        await flood(chat, service, { from: 2 * FLOOD_MESSAGES, firstViewer: FLOOD_VIEWERS, rate: null });
        const burst = processTreeMemory(app.pid);
        const burstOf = `a burst of ${FLOOD_MESSAGES} messages from ${FLOOD_VIEWERS} new viewers sent at once`;
        row(`resident memory after ${burstOf}, RSS`, mib(burst.rssKiB), 'MiB');
        row(`resident memory after ${burstOf}, PSS`, mib(burst.pssKiB), 'MiB');

        const page = await app.evaluate('main', PAGE_STAGE1);
        row(
            `stage-1 decisions in the console page, ${PAGE_WORDS} shared words`,
            Math.round(page.perSecond).toLocaleString('en-US'),
            'decisions/s',
        );
    } finally {
        await app?.stop();
        await chat.close();
        await service.close();
        await desktop.stop();
    }
}

main().catch((error) => {
    console.error(error?.stack ?? String(error));
    process.exit(1);
});
