// A CouchDB-protocol server on a loopback port for the remote record store's tests: PouchDB on leveldb in the
// folder given, so the data survives a restart on the same folder. One user, checked by Basic authentication on
// every request. Prints "listening on <port>" once it accepts connections.
//
//   node server.js --dir <folder> --user <name> --password <password>
//                  [--die-on-bulk-docs N]      exit, without answering, on the Nth _bulk_docs request
//                  [--die-after-changes-page N] exit once the Nth _changes page has been answered
//
// A test arms a fault of the change feed while the server runs by writing <folder>/changes-fault.json,
// {"after": N, "how": "503" | "cut"}: the server takes the file at the next _changes request, lets N requests pass,
// and answers the one after with that status, or with the first half of its body, cut mid-line.
'use strict';

const fs = require('fs');
const path = require('path');
const express = require('express');
const expressPouchDB = require('express-pouchdb');
const PouchDB = require('pouchdb-node');

function options(argv) {
    const parsed = {};
    for (let i = 2; i + 1 < argv.length; i += 2)
        parsed[argv[i].replace(/^--/, '')] = argv[i + 1];
    for (const required of ['dir', 'user', 'password'])
        if (!parsed[required]) {
            process.stderr.write(`missing --${required}\n`);
            process.exit(2);
        }
    return parsed;
}

const opts = options(process.argv);
const dieOnBulkDocs = Number(opts['die-on-bulk-docs'] || 0);
const dieAfterChangesPage = Number(opts['die-after-changes-page'] || 0);
const expected = 'Basic ' + Buffer.from(`${opts.user}:${opts.password}`).toString('base64');

const app = express();

app.use((req, res, next) => {
    if (req.headers.authorization !== expected) {
        res.status(401).json({error: 'unauthorized', reason: 'Name or password is incorrect.'});
        return;
    }
    next();
});

app.get('/_session', (req, res) => {
    res.json({ok: true, userCtx: {name: opts.user, roles: []}, info: {authenticated: 'default'}});
});

let bulkDocs = 0;
let changesPages = 0;
let changesFault = null; // {after, how}, taken from the fault file
const faultFile = path.join(opts.dir, 'changes-fault.json');

// Whether this _changes request is the one the armed fault answers; the fault is spent by it.
function takesChangesFault() {
    if (fs.existsSync(faultFile)) {
        changesFault = JSON.parse(fs.readFileSync(faultFile, 'utf8'));
        fs.unlinkSync(faultFile);
    }
    if (!changesFault)
        return null;
    if (changesFault.after-- > 0)
        return null;
    const how = String(changesFault.how);
    changesFault = null;
    return how;
}

// Sends only the first half of what the route writes, with a length that matches it.
function cutInHalf(res) {
    const chunks = [];
    res.write = (chunk, encoding) => {
        if (chunk)
            chunks.push(Buffer.from(chunk, typeof encoding === 'string' ? encoding : undefined));
        return true;
    };
    const end = res.end.bind(res);
    res.end = (chunk, encoding) => {
        if (chunk && typeof chunk !== 'function')
            chunks.push(Buffer.from(chunk, typeof encoding === 'string' ? encoding : undefined));
        const body = Buffer.concat(chunks);
        const half = body.subarray(0, Math.floor(body.length / 2));
        if (!res.headersSent)
            res.setHeader('Content-Length', half.length);
        return end(half);
    };
}

app.use((req, res, next) => {
    const route = req.path.split('/').filter(Boolean);
    if (route[1] === '_changes') {
        const fault = takesChangesFault();
        if (fault === 'cut') {
            cutInHalf(res);
        } else if (fault) {
            res.status(Number(fault)).json({error: 'unavailable', reason: 'a fault the test armed'});
            return;
        }
    }
    if (route[1] === '_bulk_docs' && ++bulkDocs === dieOnBulkDocs)
        process.exit(3);
    if (route[1] === '_changes' && dieAfterChangesPage > 0) {
        const page = ++changesPages;
        if (page === dieAfterChangesPage)
            res.on('finish', () => setImmediate(() => process.exit(3)));
    }
    next();
});

const Store = PouchDB.defaults({prefix: path.join(opts.dir, 'db-')});
app.use('/', expressPouchDB(Store, {
    mode: 'minimumForPouchDB',
    configPath: path.join(opts.dir, 'config.json'),
    logPath: path.join(opts.dir, 'log.txt'),
}));

const server = app.listen(0, '127.0.0.1', () => {
    process.stdout.write(`listening on ${server.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0)); // leveldb has every answered write already
