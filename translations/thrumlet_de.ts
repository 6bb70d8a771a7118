<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ConnectionText</name>
    <message>
        <source>Not paired</source>
        <translation>Nicht gekoppelt</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Verbinde…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Offline, retrying…</source>
        <translation>Offline, neuer Versuch…</translation>
    </message>
    <message>
        <source>Join failed: %1</source>
        <translation>Beitreten fehlgeschlagen: %1</translation>
    </message>
</context>
</TS>
