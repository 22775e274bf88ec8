<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name></name>
    <message id="2">
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message id="6">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="7">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="11">
        <source>Continue</source>
        <translation>Fortfahren</translation>
    </message>
    <message id="101">
        <source>OLE initialization failed.  Make sure that the OLE libraries are the correct version.</source>
        <translation>OLE konnte nicht initialisiert werden. Stellen Sie sicher, dass die OLE-Bibliotheken in der richtigen Version vorliegen.</translation>
    </message>
    <message id="102">
        <source>Yes for all</source>
        <translation>Ja, alle</translation>
    </message>
    <message id="103">
        <source>No for all</source>
        <translation>Nein, keine</translation>
    </message>
    <message id="10000">
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message id="10001">
        <source>Decrypt</source>
        <translation>Entschlüsseln</translation>
    </message>
    <message id="10002">
        <source>Decrypt to...</source>
        <translation>Entschlüsseln nach...</translation>
    </message>
    <message id="10005">
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message id="10007">
        <source>Access denied</source>
        <translation>Zugriff verweigert</translation>
    </message>
    <message id="10008">
        <source>Encrypted</source>
        <translation>Verschlüsselt</translation>
    </message>
    <message id="10009" numerus="yes">
        <source>Warning: during open/edit operations with files, those files were decrypted. Now you storage contains %n unencrypted files.</source>
        <translation>
            <numerusform>Warnung: Beim Öffnen und Bearbeiten wurden Dateien entschlüsselt. Ihr Speicher enthält jetzt %n unverschlüsselte Datei.</numerusform>
            <numerusform>Warnung: Beim Öffnen und Bearbeiten wurden Dateien entschlüsselt. Ihr Speicher enthält jetzt %n unverschlüsselte Dateien.</numerusform>
        </translation>
    </message>
    <message id="10010">
        <source>Would you like to encrypt your decrypted file %s?</source>
        <translation>Möchten Sie die entschlüsselte Datei %s wieder verschlüsseln?</translation>
    </message>
    <message id="10011">
        <source>Would you like to delete temporary decrypted files and files that were decrypted to the computer?</source>
        <translation>Möchten Sie die temporär entschlüsselten Dateien und die auf den Computer entschlüsselten Dateien löschen?</translation>
    </message>
    <message id="10012">
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="10013">
        <source>Change password</source>
        <translation>Passwort ändern</translation>
    </message>
    <message id="10014">
        <source>The file will be copied into the %s folder and can be used for reading only. If you want to modify the file, you have to decrypt it first.</source>
        <translation>Die Datei wird in den Ordner %s kopiert und kann nur gelesen werden. Wenn Sie die Datei ändern möchten, müssen Sie sie zuerst entschlüsseln.</translation>
    </message>
    <message id="10015">
        <source>Warning!</source>
        <translation>Warnung!</translation>
    </message>
    <message id="10016">
        <source>Don't show this message again</source>
        <translation>Diese Meldung nicht mehr anzeigen</translation>
    </message>
    <message id="10019">
        <source>Login procedure error: 0x%08X</source>
        <translation>Fehler bei der Anmeldung: 0x%08X</translation>
    </message>
    <message id="10021">
        <source>Invalid password</source>
        <translation>Ungültiges Passwort</translation>
    </message>
    <message id="10022">
        <source>Password cannot be empty</source>
        <translation>Das Passwort darf nicht leer sein</translation>
    </message>
    <message id="10023">
        <source>logged-in as %s</source>
        <translation>angemeldet als %s</translation>
    </message>
    <message id="10024">
        <source>Vaultion Mobile client can't be used on a computer with active Quillmere agent. Cryptographic protection of your data is performed automatically according to your current encryption settings.</source>
        <translation>Der Vaultion Mobile Client kann auf einem Computer mit aktivem Quillmere Agent nicht verwendet werden. Ihre Daten werden automatisch gemäß Ihren aktuellen Verschlüsselungseinstellungen kryptografisch geschützt.</translation>
    </message>
    <message id="10025">
        <source>File corrupted</source>
        <translation>Datei beschädigt</translation>
    </message>
    <message id="10026">
        <source>Invalid password</source>
        <translation>Ungültiges Passwort</translation>
    </message>
    <message id="10027">
        <source>Unsupported version</source>
        <translation>Nicht unterstützte Version</translation>
    </message>
    <message id="10028">
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message id="10029">
        <source>Encryption</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message id="10031">
        <source>Delete only temporary decrypted files</source>
        <translation>Nur temporär entschlüsselte Dateien löschen</translation>
    </message>
    <message id="10032">
        <source>Delete all decrypted files</source>
        <translation>Alle entschlüsselten Dateien löschen</translation>
    </message>
    <message id="10033">
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message id="10034">
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message id="10035">
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message id="10036">
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message id="10037">
        <source>Failed to start logging system: 0x%08X. You can continue using Vaultion Mobile, but the log file won't be written.</source>
        <translation>Das Protokollsystem konnte nicht gestartet werden: 0x%08X. Sie können Vaultion Mobile weiter verwenden, aber es wird keine Protokolldatei geschrieben.</translation>
    </message>
    <message id="10038">
        <source>You are about to encrypt data only with your mobile password. Main encryption types (common, group or individual) are currently not accessible to you.</source>
        <translation>Sie sind dabei, Daten nur mit Ihrem mobilen Passwort zu verschlüsseln. Die Hauptverschlüsselungsarten (allgemein, Gruppe oder individuell) stehen Ihnen derzeit nicht zur Verfügung.</translation>
    </message>
    <message id="10039">
        <source>Add main encryption type and continue</source>
        <translation>Hauptverschlüsselungsart hinzufügen und fortfahren</translation>
    </message>
    <message id="10040">
        <source>This drive is disabled for copying unencrypted data.</source>
        <translation>Dieses Laufwerk ist für das Kopieren unverschlüsselter Daten gesperrt.</translation>
    </message>
    <message id="10041">
        <source>Password title</source>
        <translation>Passworttitel</translation>
    </message>
    <message id="10042">
        <source>Show password title</source>
        <translation>Passworttitel anzeigen</translation>
    </message>
    <message id="10043">
        <source>Password must include upper and lower case characters</source>
        <translation>Das Passwort muss Groß- und Kleinbuchstaben enthalten</translation>
    </message>
    <message id="10044">
        <source>Password must include numbers</source>
        <translation>Das Passwort muss Ziffern enthalten</translation>
    </message>
    <message id="10045">
        <source>Passwort must include special symbols as: !"§$%&amp;/()=?#&gt;&lt;,.-:;</source>
        <translation>Das Passwort muss Sonderzeichen enthalten, zum Beispiel: !"§$%&amp;/()=?#&gt;&lt;,.-:;</translation>
    </message>
    <message id="10046">
        <source>Minimal password length: %d</source>
        <translation>Minimale Passwortlänge: %d</translation>
    </message>
    <message id="10047">
        <source>The title of a password is the same as the password itself. For security purposes, it is recommended to use the title of a password other than the password itself.</source>
        <translation>Der Titel des Passworts ist mit dem Passwort selbst identisch. Aus Sicherheitsgründen wird empfohlen, einen Titel zu verwenden, der sich vom Passwort unterscheidet.</translation>
    </message>
    <message id="10050" numerus="yes">
        <source>For security reasons, there is a waiting time until the next login. You can re-enter a password in %n seconds.</source>
        <translation>
            <numerusform>Aus Sicherheitsgründen gilt bis zur nächsten Anmeldung eine Wartezeit. Sie können in %n Sekunde erneut ein Passwort eingeben.</numerusform>
            <numerusform>Aus Sicherheitsgründen gilt bis zur nächsten Anmeldung eine Wartezeit. Sie können in %n Sekunden erneut ein Passwort eingeben.</numerusform>
        </translation>
    </message>
    <message id="10051">
        <source>Do you want to continue?</source>
        <translation>Möchten Sie fortfahren?</translation>
    </message>
    <message id="10060">
        <source>Show the manual</source>
        <translation>Handbuch anzeigen</translation>
    </message>
    <message id="20001">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="20002">
        <source>The password contains characters that Vaultion Mobile cannot use. Only characters of the Western European character set (code page 1252) are allowed. Please choose another password.</source>
        <translation>Das Passwort enthält Zeichen, die Vaultion Mobile nicht verwenden kann. Erlaubt sind nur Zeichen des westeuropäischen Zeichensatzes (Codepage 1252). Bitte wählen Sie ein anderes Passwort.</translation>
    </message>
    <message id="20003">
        <source>Vaultion Mobile Standard Edition </source>
        <translation>Vaultion Mobile Standard Edition </translation>
    </message>
    <message id="20004">
        <source>Failed to open document.</source>
        <translation>Das Dokument konnte nicht geöffnet werden.</translation>
    </message>
    <message id="20005">
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message id="20006">
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message id="20007">
        <source>Files done: %u</source>
        <translation>Erledigte Dateien: %u</translation>
    </message>
    <message id="20008">
        <source>These files could not be decrypted to the chosen folder; they are still encrypted where they are:
%s</source>
        <translation>Diese Dateien konnten nicht in den gewählten Ordner entschlüsselt werden; sie bleiben verschlüsselt an ihrem Ort:
%s</translation>
    </message>
    <message id="20009">
        <source>These decrypted copies could not be deleted and are still on the disk:</source>
        <translation>Diese entschlüsselten Kopien konnten nicht gelöscht werden und liegen noch auf dem Datenträger:</translation>
    </message>
    <message id="20113">
        <source>These decrypted copies were not where the program made them, so they were not deleted; if they were moved, they may still be readable:</source>
        <translation>Diese entschlüsselten Kopien lagen nicht mehr dort, wo das Programm sie angelegt hat, und wurden daher nicht gelöscht; wurden sie verschoben, sind sie womöglich noch lesbar:</translation>
    </message>
    <message id="20130">
        <source>These decrypted copies and copied folders were changed or replaced since the program made them, so they were not deleted:</source>
        <translation>Diese entschlüsselten Kopien und kopierten Ordner wurden geändert oder ersetzt, seit das Programm sie angelegt hat, und wurden daher nicht gelöscht:</translation>
    </message>
    <message id="20132">
        <source>another program still has a deleted copy in it open</source>
        <translation>ein anderes Programm hat eine daraus gelöschte Kopie noch geöffnet</translation>
    </message>
    <message id="20010">
        <source>A folder cannot be decrypted into itself or into one of its own folders:
%s</source>
        <translation>Ein Ordner kann nicht in sich selbst oder in einen seiner eigenen Ordner entschlüsselt werden:
%s</translation>
    </message>
    <message id="20011">
        <source>These files could not be processed and are as they were:</source>
        <translation>Diese Dateien konnten nicht verarbeitet werden und sind unverändert:</translation>
    </message>
    <message id="20012">
        <source>the file is in use by another program</source>
        <translation>die Datei wird von einem anderen Programm verwendet</translation>
    </message>
    <message id="20013">
        <source>the file no longer exists</source>
        <translation>die Datei existiert nicht mehr</translation>
    </message>
    <message id="20129">
        <source>the device is no longer there</source>
        <translation>der Datenträger ist nicht mehr vorhanden</translation>
    </message>
    <message id="20131">
        <source>the file has more than one name (a hard link)</source>
        <translation>die Datei hat mehr als einen Namen (eine feste Verknüpfung)</translation>
    </message>
    <message id="20014">
        <source>access denied: you may not change the file, or your password does not open it</source>
        <translation>Zugriff verweigert: Sie dürfen die Datei nicht ändern, oder Ihr Passwort öffnet sie nicht</translation>
    </message>
    <message id="20015">
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message id="20016">
        <source>your password does not open this file</source>
        <translation>Ihr Passwort öffnet diese Datei nicht</translation>
    </message>
    <message id="20017">
        <source>error 0x%08X</source>
        <translation>Fehler 0x%08X</translation>
    </message>
    <message id="20120">
        <source>the name cannot be used on this device</source>
        <translation>der Name kann auf diesem Datenträger nicht verwendet werden</translation>
    </message>
    <message id="20121">
        <source>the name is too long for this device</source>
        <translation>der Name ist für diesen Datenträger zu lang</translation>
    </message>
    <message id="20122">
        <source>the file is too large for this device</source>
        <translation>die Datei ist für diesen Datenträger zu groß</translation>
    </message>
    <message id="20123">
        <source>These files were left half done; each is finished the next time it is shown or opened here, with the device present and room on it:</source>
        <translation>Diese Dateien wurden nur zum Teil bearbeitet; jede wird fertiggestellt, sobald sie hier wieder angezeigt oder geöffnet wird, wenn der Datenträger angeschlossen ist und Platz bietet:</translation>
    </message>
    <message id="20133">
        <source>These copies were left unfinished where they were being made and could not be removed:</source>
        <translation>Diese Kopien blieben unfertig dort, wo sie angelegt wurden, und konnten nicht entfernt werden:</translation>
    </message>
    <message id="20124">
        <source>an item of that name is already there: the device does not tell upper from lower case in names</source>
        <translation>ein Element dieses Namens ist schon vorhanden: der Datenträger unterscheidet in Namen nicht zwischen Groß- und Kleinschreibung</translation>
    </message>
    <message id="20125">
        <source>the record of interrupted work beside it does not match this file</source>
        <translation>die Aufzeichnung einer unterbrochenen Bearbeitung daneben passt nicht zu dieser Datei</translation>
    </message>
    <message id="20126">
        <source>it was left half done on a device with another sector size and can be finished only there</source>
        <translation>sie wurde auf einem Datenträger mit anderer Sektorgröße nur zum Teil bearbeitet und kann nur dort fertiggestellt werden</translation>
    </message>
    <message id="20127">
        <source>it was left half done by another user, and only that user's keys can finish it</source>
        <translation>ein anderer Benutzer hat sie nur zum Teil bearbeitet, und nur dessen Schlüssel können sie fertigstellen</translation>
    </message>
    <message id="20128">
        <source>another instance of this program is at work on it</source>
        <translation>eine andere Instanz dieses Programms bearbeitet sie gerade</translation>
    </message>
    <message id="20020">
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message id="20021">
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message id="20022">
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message id="20023">
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message id="20030">
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message id="20031">
        <source>Open with...</source>
        <translation>Öffnen mit...</translation>
    </message>
    <message id="20032">
        <source>Sort Ascending</source>
        <translation>Aufsteigend sortieren</translation>
    </message>
    <message id="20033">
        <source>Sort Descending</source>
        <translation>Absteigend sortieren</translation>
    </message>
    <message id="20034">
        <source>Alignment</source>
        <translation>Ausrichtung</translation>
    </message>
    <message id="20035">
        <source>Align Left</source>
        <translation>Linksbündig</translation>
    </message>
    <message id="20036">
        <source>Align Center</source>
        <translation>Zentriert</translation>
    </message>
    <message id="20037">
        <source>Align Right</source>
        <translation>Rechtsbündig</translation>
    </message>
    <message id="20040">
        <source>Open with</source>
        <translation>Öffnen mit</translation>
    </message>
    <message id="20041">
        <source>Choose the program that opens %s:</source>
        <translation>Wählen Sie das Programm, das %s öffnen soll:</translation>
    </message>
    <message id="20042">
        <source>No program on this computer is registered for files of this type.</source>
        <translation>Auf diesem Computer ist kein Programm für Dateien dieses Typs registriert.</translation>
    </message>
    <message id="20043">
        <source>No program could open "%s".</source>
        <translation>Kein Programm konnte "%s" öffnen.</translation>
    </message>
    <message id="20044">
        <source>Use "Open with..." to choose a program for it.</source>
        <translation>Wählen Sie mit "Öffnen mit..." ein Programm dafür aus.</translation>
    </message>
    <message id="20050">
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message id="20051">
        <source>Move to Trash</source>
        <translation>In den Papierkorb verschieben</translation>
    </message>
    <message id="20052">
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message id="20053">
        <source>Opens the file; an encrypted file opens as a decrypted copy</source>
        <translation>Öffnet die Datei; eine verschlüsselte Datei wird als entschlüsselte Kopie geöffnet</translation>
    </message>
    <message id="20054">
        <source>Opens the file with a program you choose</source>
        <translation>Öffnet die Datei mit einem Programm Ihrer Wahl</translation>
    </message>
    <message id="20055">
        <source>Gives the item a new name</source>
        <translation>Gibt dem Element einen neuen Namen</translation>
    </message>
    <message id="20056">
        <source>Moves the items to the desktop's trash</source>
        <translation>Verschiebt die Elemente in den Papierkorb</translation>
    </message>
    <message id="20057">
        <source>Shows the name, type, size, dates, permissions and encryption of the item</source>
        <translation>Zeigt Name, Typ, Größe, Datum, Rechte und Verschlüsselung des Elements</translation>
    </message>
    <message id="20058">
        <source>Properties of %s</source>
        <translation>Eigenschaften von %s</translation>
    </message>
    <message id="20059">
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message id="20060">
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message id="20061">
        <source>Folder:</source>
        <translation>Ordner:</translation>
    </message>
    <message id="20062">
        <source>Size:</source>
        <translation>Größe:</translation>
    </message>
    <message id="20063">
        <source>Modified:</source>
        <translation>Geändert:</translation>
    </message>
    <message id="20064">
        <source>Accessed:</source>
        <translation>Letzter Zugriff:</translation>
    </message>
    <message id="20065">
        <source>Permissions:</source>
        <translation>Rechte:</translation>
    </message>
    <message id="20066">
        <source>Encryption:</source>
        <translation>Verschlüsselung:</translation>
    </message>
    <message id="20080">
        <source>Smart card PIN</source>
        <translation>PIN der Chipkarte</translation>
    </message>
    <message id="20081">
        <source>The smart card "%s" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile password:</source>
        <translation>Die Chipkarte "%s" verlangt ihre PIN. Geben Sie die PIN der Karte ein, nicht Ihr Passwort für Vaultion Mobile:</translation>
    </message>
    <message id="20082">
        <source>A wrong PIN has been entered for this card. Too many wrong PINs lock the card.</source>
        <translation>Für diese Karte wurde bereits eine falsche PIN eingegeben. Zu viele falsche PINs sperren die Karte.</translation>
    </message>
    <message id="20083">
        <source>This is the last try: one more wrong PIN locks the card.</source>
        <translation>Dies ist der letzte Versuch: Eine weitere falsche PIN sperrt die Karte.</translation>
    </message>
    <message id="20084">
        <source>The smart card "%s" asks for its PIN. Press OK, then enter the PIN on the keypad of the card reader.</source>
        <translation>Die Chipkarte "%s" verlangt ihre PIN. Klicken Sie auf OK und geben Sie die PIN dann am Tastenfeld des Kartenlesers ein.</translation>
    </message>
    <message id="20090">
        <source>Not encrypted</source>
        <translation>Nicht verschlüsselt</translation>
    </message>
    <message id="20067">
        <source>An item named "%s" already exists here.</source>
        <translation>Hier gibt es bereits ein Element namens "%s".</translation>
    </message>
    <message id="20068">
        <source>"%s" cannot be used as a name.</source>
        <translation>"%s" kann nicht als Name verwendet werden.</translation>
    </message>
    <message id="20069">
        <source>Links are not renamed or moved by this program.</source>
        <translation>Verknüpfungen werden von diesem Programm nicht umbenannt oder verschoben.</translation>
    </message>
    <message id="20070">
        <source>An interrupted encryption of "%s" has not been finished yet; the file keeps its name and place until it is.</source>
        <translation>Eine unterbrochene Verschlüsselung von "%s" ist noch nicht abgeschlossen; bis dahin behält die Datei Namen und Ort.</translation>
    </message>
    <message id="20071">
        <source>"%s" could not be renamed: %s</source>
        <translation>"%s" konnte nicht umbenannt werden: %s</translation>
    </message>
    <message id="20072">
        <source>"%s" could not be moved to the trash.</source>
        <translation>"%s" konnte nicht in den Papierkorb verschoben werden.</translation>
    </message>
    <message id="20073">
        <source>The folder "%s" stays where it is: an interrupted encryption of "%s" inside it has not been finished yet.</source>
        <translation>Der Ordner "%s" bleibt, wo er ist: Eine unterbrochene Verschlüsselung von "%s" darin ist noch nicht abgeschlossen.</translation>
    </message>
    <message id="20074">
        <source>The name "%s" still belongs to an interrupted encryption whose file is gone; choose another name.</source>
        <translation>Der Name "%s" gehört noch zu einer unterbrochenen Verschlüsselung, deren Datei fehlt; wählen Sie einen anderen Namen.</translation>
    </message>
    <message id="20075">
        <source>"%s" could not be renamed: %s. It could not take its name back either and is now named "%s".</source>
        <translation>"%s" konnte nicht umbenannt werden: %s. Auch der alte Name ließ sich nicht wiederherstellen; das Element heißt jetzt "%s".</translation>
    </message>
    <message id="20091">
        <source>%s KB</source>
        <translation>%s KB</translation>
    </message>
    <message id="20100">
        <source>"%s" stays where it is: its path holds a name that is not valid text (shown with "�"), and the trash could take another item that looks the same instead.</source>
        <translation>Das Element "%s" bleibt, wo es ist: Sein Pfad enthält einen Namen, der kein gültiger Text ist (angezeigt mit "�"), und der Papierkorb könnte stattdessen ein anderes, gleich aussehendes Element nehmen.</translation>
    </message>
    <message id="20101">
        <source>"%s" is not moved to the trash: it is, or holds, a file decrypted during this session that is still unencrypted, and it would stay readable there. Encrypt it first.</source>
        <translation>"%s" wird nicht in den Papierkorb verschoben: Es ist oder enthält eine in dieser Sitzung entschlüsselte Datei, die noch unverschlüsselt ist und dort lesbar bliebe. Verschlüsseln Sie es zuerst.</translation>
    </message>
    <message id="20103">
        <source>The new name still holds "�", which stands for characters of the old name that are not valid text; type the name without it.</source>
        <translation>Der neue Name enthält noch "�", das für Zeichen des alten Namens steht, die kein gültiger Text sind; geben Sie den Namen ohne dieses Zeichen ein.</translation>
    </message>
    <message id="20104">
        <source>"%s" cannot be used: "�" stands for characters of a name that are not valid text, so the folder meant is not certain. Open the folder from the file list, or give it a new name there.</source>
        <translation>"%s" kann nicht verwendet werden: "�" steht für Zeichen eines Namens, die kein gültiger Text sind, daher ist nicht sicher, welcher Ordner gemeint ist. Öffnen Sie den Ordner aus der Dateiliste oder geben Sie ihm dort einen neuen Namen.</translation>
    </message>
    <message id="20110">
        <source>The program's own files in "%s" (the program, its libraries and its data folder) were left as they are.</source>
        <translation>Die eigenen Dateien des Programms in "%s" (das Programm, seine Bibliotheken und sein Datenordner) wurden unverändert gelassen.</translation>
    </message>
    <message id="20111">
        <source>The program's own files stay where they are and are not moved to the trash: %s</source>
        <translation>Die eigenen Dateien des Programms bleiben, wo sie sind, und werden nicht in den Papierkorb verschoben: %s</translation>
    </message>
    <message id="20112">
        <source>"%s" stays where it is: no trash folder can be used for it, neither on its device nor in your home folder.</source>
        <translation>"%s" bleibt, wo es ist: Dafür kann kein Papierkorb verwendet werden, weder auf seinem Datenträger noch in Ihrem persönlichen Ordner.</translation>
    </message>
    <message id="21000">
        <source>About Quillmere Vaultion Mobile</source>
        <translation>Info über Quillmere Vaultion Mobile</translation>
    </message>
    <message id="21001">
        <source>Quillmere Vaultion Mobile </source>
        <translation>Quillmere Vaultion Mobile </translation>
    </message>
    <message id="21002">
        <source>Encryption for removable storage. Provided without warranty of any kind.</source>
        <translation>Verschlüsselung für Wechseldatenträger. Ohne jegliche Gewährleistung.</translation>
    </message>
    <message id="21003">
        <source>Version %s</source>
        <translation>Version %s</translation>
    </message>
    <message id="21040">
        <source>Login</source>
        <translation>Anmeldung</translation>
    </message>
    <message id="21041">
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message id="21042">
        <source>Client dialog holder</source>
        <translation>Platzhalter für die Dialogseite</translation>
    </message>
    <message id="21050">
        <source>Your password opens your personal key set. With any other password you are logged in as guest.</source>
        <translation>Ihr Passwort öffnet Ihren persönlichen Schlüsselsatz. Mit jedem anderen Passwort werden Sie als Gast angemeldet.</translation>
    </message>
    <message id="21051">
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message id="21060">
        <source>Pick your user name to open your key set, or type any other password to log in as guest.</source>
        <translation>Wählen Sie Ihren Benutzernamen, um Ihren Schlüsselsatz zu öffnen, oder geben Sie ein beliebiges anderes Passwort ein, um sich als Gast anzumelden.</translation>
    </message>
    <message id="21061">
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message id="21062">
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message id="21340">
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message id="21341">
        <source>Encryption type</source>
        <translation>Verschlüsselungsart</translation>
    </message>
    <message id="21342">
        <source>Common encryption</source>
        <translation>Allgemeine Verschlüsselung</translation>
    </message>
    <message id="21343">
        <source>Group encryption</source>
        <translation>Gruppenverschlüsselung</translation>
    </message>
    <message id="21344">
        <source>Individual encryption</source>
        <translation>Individuelle Verschlüsselung</translation>
    </message>
    <message id="21380">
        <source>Vaultion Mobile user authentication</source>
        <translation>Vaultion Mobile Benutzerauthentifizierung</translation>
    </message>
    <message id="21381">
        <source>Please select your user name and enter your Vaultion Mobile password:</source>
        <translation>Bitte wählen Sie Ihren Benutzernamen und geben Sie Ihr Vaultion Mobile Passwort ein:</translation>
    </message>
    <message id="21382">
        <source>User name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message id="21383">
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message id="21384">
        <source>This dialog helps you to identify yourself as Vaultion Mobile user to be granted access to the corporate encryption keys.

You can skip the authorization by pressing Cancel, but in this case your data will be encrypted with mobile key only.</source>
        <translation>Mit diesem Dialog weisen Sie sich als Vaultion Mobile Benutzer aus, um Zugriff auf die Verschlüsselungsschlüssel des Unternehmens zu erhalten.

Sie können die Authentifizierung mit „Abbrechen“ überspringen; Ihre Daten werden dann jedoch nur mit dem mobilen Schlüssel verschlüsselt.</translation>
    </message>
    <message id="21390">
        <source>Quillmere - Vaultion Mobile</source>
        <translation>Quillmere - Vaultion Mobile</translation>
    </message>
    <message id="21391">
        <source>Please enter your password or create new one:</source>
        <translation>Bitte geben Sie Ihr Passwort ein oder legen Sie ein neues fest:</translation>
    </message>
    <message id="57344">
        <source>Vaultion Mobile</source>
        <translation>Vaultion Mobile</translation>
    </message>
    <message id="59137">
        <source>CAP</source>
        <translation>UF</translation>
    </message>
    <message id="59138">
        <source>NUM</source>
        <translation>NUM</translation>
    </message>
    <message id="59139">
        <source>SCRL</source>
        <translation>RF</translation>
    </message>
</context>
</TS>
