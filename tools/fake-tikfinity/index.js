#!/usr/bin/env node
// Fake TikFinity Desktop Event API: a WebSocket server on loopback that pushes chat events.
//
// Command line:
//   node tools/fake-tikfinity [--port N] [--file FILE | --file -] [--rate N] [--loop]
//     --port N     port on 127.0.0.1 (default 21213; 0 picks a free one)
//     --file FILE  JSON-lines file; each non-empty line is sent as one text frame exactly as
//                  written (so it may hold any event, or a broken frame). "-" reads stdin.
//                  Without --file, lines typed on stdin are sent.
//     --rate N     frames per second (default 1)
//     --loop       start the file again after its last line
//   Frames wait until a client is connected, so nothing is played into the void. Prints
//   "fake TikFinity on ws://127.0.0.1:PORT/" once listening.
//
// Module:
//   import { startFakeTikFinity } from '../../tools/fake-tikfinity/index.js';
//   const chat = await startFakeTikFinity({ port: 0 });
//   chat.url            'ws://127.0.0.1:PORT/'
//   chat.port           the port actually bound
//   chat.clients        number of open connections
//   chat.received       text of every frame a client sent (the chat client must send none)
//   chat.send(frame)    to every open connection: an object goes as its JSON text, a text as
//                       is, a Buffer/Uint8Array as a binary frame; returns how many got it
//   chat.sendChat(data) send({ event: 'chat', data })
//   chat.nextConnection()  promise of the next connection that opens
//   chat.drop()         cut every open connection at once (no closing handshake)
//   chat.refuse(on = true) while on, new connections are turned away (HTTP 503)
//   chat.close()        cut every connection and stop listening (the port is free again)
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';

export const DEFAULT_PORT = 21213;
const HOST = '127.0.0.1';

export async function startFakeTikFinity({ port = DEFAULT_PORT } = {}) {
    const server = http.createServer((req, res) => {
        res.writeHead(426, { 'content-type': 'text/plain' }).end('WebSocket only\n');
    });
    const wss = new WebSocketServer({ noServer: true });
    const sockets = new Set();
    const received = [];
    let refusing = false;
    let waiters = [];

    server.on('upgrade', (req, socket, head) => {
        if (refusing) {
            socket.end('HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
            return;
        }
        wss.handleUpgrade(req, socket, head, (ws) => {
            sockets.add(ws);
            ws.on('message', (data, isBinary) => received.push(isBinary ? data : data.toString()));
            ws.on('close', () => sockets.delete(ws));
            ws.on('error', () => sockets.delete(ws));
            const pending = waiters;
            waiters = [];
            for (const resolve of pending) resolve(ws);
        });
    });

    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, HOST, () => {
            server.off('error', reject);
            resolve();
        });
    });
    const boundPort = server.address().port;

    function send(frame) {
        const isBytes = frame instanceof Uint8Array;
        const payload = isBytes || typeof frame === 'string' ? frame : JSON.stringify(frame);
        let count = 0;
        for (const ws of sockets) {
            if (ws.readyState !== ws.OPEN) continue;
            ws.send(payload, { binary: isBytes });
            count += 1;
        }
        return count;
    }

    function drop() {
        for (const ws of sockets) ws.terminate();
        sockets.clear();
    }

    return {
        url: `ws://${HOST}:${boundPort}/`,
        port: boundPort,
        get clients() {
            return [...sockets].filter((ws) => ws.readyState === ws.OPEN).length;
        },
        received,
        send,
        sendChat: (data) => send({ event: 'chat', data }),
        nextConnection: () => new Promise((resolve) => waiters.push(resolve)),
        drop,
        refuse(on = true) {
            refusing = Boolean(on);
        },
        close() {
            drop();
            return new Promise((resolve) => {
                wss.close();
                server.close(() => resolve());
                server.closeAllConnections?.();
            });
        },
    };
}

function parseArgs(argv) {
    const options = { port: DEFAULT_PORT, file: null, rate: 1, loop: false, help: false };
    for (let i = 0; i < argv.length; i += 1) {
        const arg = argv[i];
        const value = () => {
            if (i + 1 >= argv.length) throw new Error(`${arg} needs a value`);
            i += 1;
            return argv[i];
        };
        if (arg === '--help' || arg === '-h') options.help = true;
        else if (arg === '--port') options.port = Number(value());
        else if (arg === '--file') options.file = value();
        else if (arg === '--rate') options.rate = Number(value());
        else if (arg === '--loop') options.loop = true;
        else throw new Error(`unknown option ${arg}`);
    }
    if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
        throw new Error('--port must be a whole number from 0 to 65535');
    }
    if (!(options.rate > 0)) throw new Error('--rate must be a positive number');
    return options;
}

const USAGE = `usage: node tools/fake-tikfinity [--port N] [--file FILE|-] [--rate N] [--loop]
Fake TikFinity Event API on ws://127.0.0.1:PORT/ (default port ${DEFAULT_PORT}; 0 = free port).
Each non-empty line of FILE (or of stdin) is sent as one text frame, as written, at N frames
per second (default 1), once a client is connected. --loop repeats FILE.
Sample: tools/fake-tikfinity/sample-chat.jsonl
`;

async function main(argv) {
    let options;
    try {
        options = parseArgs(argv);
    } catch (err) {
        process.stderr.write(`${err.message}\n${USAGE}`);
        return 2;
    }
    if (options.help) {
        process.stdout.write(USAGE);
        return 0;
    }
    const queue = [];
    let inputDone = false;
    const fromFile = options.file !== null && options.file !== '-';
    let fileLines = [];
    let next = 0;
    if (fromFile) {
        fileLines = fs
            .readFileSync(options.file, 'utf8')
            .split(/\r?\n/)
            .filter((line) => line.trim() !== '');
    } else {
        const lines = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
        lines.on('line', (line) => {
            if (line.trim() !== '') queue.push(line);
        });
        lines.on('close', () => {
            inputDone = true;
        });
    }
    const chat = await startFakeTikFinity({ port: options.port });
    process.stdout.write(`fake TikFinity on ${chat.url}\n`);

    const nextFrame = () => {
        if (!fromFile) return queue.shift();
        if (next >= fileLines.length) {
            if (!options.loop || fileLines.length === 0) return undefined;
            next = 0;
        }
        const line = fileLines[next];
        next += 1;
        return line;
    };
    const finished = () => (fromFile ? !options.loop && next >= fileLines.length : inputDone && queue.length === 0);

    const intervalMs = 1000 / options.rate;
    const tick = () => {
        if (chat.clients > 0) {
            const frame = nextFrame();
            if (frame !== undefined) chat.send(frame);
        }
        if (finished()) {
            process.stdout.write('all frames sent; still serving (Ctrl+C to stop)\n');
            return;
        }
        setTimeout(tick, intervalMs);
    };
    setTimeout(tick, intervalMs);

    const shutdown = () => chat.close().then(() => process.exit(0));
    process.on('SIGINT', shutdown);
    process.on('SIGTERM', shutdown);
    return null;
}

const here = fileURLToPath(import.meta.url);
if (process.argv[1] && [here, path.dirname(here)].includes(path.resolve(process.argv[1]))) {
    main(process.argv.slice(2)).then(
        (code) => {
            if (code !== null) process.exit(code);
        },
        (err) => {
            process.stderr.write(`${err.message}\n`);
            process.exit(1);
        },
    );
}
