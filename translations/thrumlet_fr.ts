<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ConnectionText</name>
    <message>
        <source>Not paired</source>
        <translation>Non associé</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Offline, retrying…</source>
        <translation>Hors ligne, nouvel essai…</translation>
    </message>
    <message>
        <source>Join failed: %1</source>
        <translation>Impossible de rejoindre&#xa0;: %1</translation>
    </message>
</context>
</TS>
