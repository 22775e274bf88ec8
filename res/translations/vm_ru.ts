<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name></name>
    <message id="2">
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message id="6">
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message id="7">
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message id="11">
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
    <message id="101">
        <source>OLE initialization failed.  Make sure that the OLE libraries are the correct version.</source>
        <translation>Не удалось инициализировать OLE. Убедитесь, что установлены библиотеки OLE правильной версии.</translation>
    </message>
    <message id="102">
        <source>Yes for all</source>
        <translation>Да для всех</translation>
    </message>
    <message id="103">
        <source>No for all</source>
        <translation>Нет для всех</translation>
    </message>
    <message id="10000">
        <source>Encrypt</source>
        <translation>Зашифровать</translation>
    </message>
    <message id="10001">
        <source>Decrypt</source>
        <translation>Расшифровать</translation>
    </message>
    <message id="10002">
        <source>Decrypt to...</source>
        <translation>Расшифровать в...</translation>
    </message>
    <message id="10005">
        <source>Language:</source>
        <translation>Язык:</translation>
    </message>
    <message id="10007">
        <source>Access denied</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message id="10008">
        <source>Encrypted</source>
        <translation>Зашифрован</translation>
    </message>
    <message id="10009" numerus="yes">
        <source>Warning: during open/edit operations with files, those files were decrypted. Now you storage contains %n unencrypted files.</source>
        <translation>
            <numerusform>Внимание: при открытии и редактировании файлы были расшифрованы. Сейчас на вашем носителе %n незашифрованный файл.</numerusform>
            <numerusform>Внимание: при открытии и редактировании файлы были расшифрованы. Сейчас на вашем носителе %n незашифрованных файла.</numerusform>
            <numerusform>Внимание: при открытии и редактировании файлы были расшифрованы. Сейчас на вашем носителе %n незашифрованных файлов.</numerusform>
        </translation>
    </message>
    <message id="10010">
        <source>Would you like to encrypt your decrypted file %s?</source>
        <translation>Зашифровать расшифрованный файл %s?</translation>
    </message>
    <message id="10011">
        <source>Would you like to delete temporary decrypted files and files that were decrypted to the computer?</source>
        <translation>Удалить временные расшифрованные файлы и файлы, расшифрованные на компьютер?</translation>
    </message>
    <message id="10012">
        <source>Settings</source>
        <translation>Параметры</translation>
    </message>
    <message id="10013">
        <source>Change password</source>
        <translation>Сменить пароль</translation>
    </message>
    <message id="10014">
        <source>The file will be copied into the %s folder and can be used for reading only. If you want to modify the file, you have to decrypt it first.</source>
        <translation>Файл будет скопирован в папку %s и доступен только для чтения. Чтобы изменить файл, сначала расшифруйте его.</translation>
    </message>
    <message id="10015">
        <source>Warning!</source>
        <translation>Внимание!</translation>
    </message>
    <message id="10016">
        <source>Don't show this message again</source>
        <translation>Больше не показывать это сообщение</translation>
    </message>
    <message id="10019">
        <source>Login procedure error: 0x%08X</source>
        <translation>Ошибка при входе в систему: 0x%08X</translation>
    </message>
    <message id="10021">
        <source>Invalid password</source>
        <translation>Неверный пароль</translation>
    </message>
    <message id="10022">
        <source>Password cannot be empty</source>
        <translation>Пароль не может быть пустым</translation>
    </message>
    <message id="10023">
        <source>logged-in as %s</source>
        <translation>вход выполнен как %s</translation>
    </message>
    <message id="10024">
        <source>Vaultion Mobile client can't be used on a computer with active Quillmere agent. Cryptographic protection of your data is performed automatically according to your current encryption settings.</source>
        <translation>Клиент Vaultion Mobile нельзя использовать на компьютере с активным агентом Quillmere. Криптографическая защита ваших данных выполняется автоматически в соответствии с текущими параметрами шифрования.</translation>
    </message>
    <message id="10025">
        <source>File corrupted</source>
        <translation>Файл повреждён</translation>
    </message>
    <message id="10026">
        <source>Invalid password</source>
        <translation>Неверный пароль</translation>
    </message>
    <message id="10027">
        <source>Unsupported version</source>
        <translation>Неподдерживаемая версия</translation>
    </message>
    <message id="10028">
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message id="10029">
        <source>Encryption</source>
        <translation>Шифрование</translation>
    </message>
    <message id="10031">
        <source>Delete only temporary decrypted files</source>
        <translation>Удалить только временные расшифрованные файлы</translation>
    </message>
    <message id="10032">
        <source>Delete all decrypted files</source>
        <translation>Удалить все расшифрованные файлы</translation>
    </message>
    <message id="10033">
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message id="10034">
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message id="10035">
        <source>Type</source>
        <translation>Тип</translation>
    </message>
    <message id="10036">
        <source>Modified</source>
        <translation>Изменён</translation>
    </message>
    <message id="10037">
        <source>Failed to start logging system: 0x%08X. You can continue using Vaultion Mobile, but the log file won't be written.</source>
        <translation>Не удалось запустить систему журналирования: 0x%08X. Вы можете продолжить работу с Vaultion Mobile, но файл журнала не будет записываться.</translation>
    </message>
    <message id="10038">
        <source>You are about to encrypt data only with your mobile password. Main encryption types (common, group or individual) are currently not accessible to you.</source>
        <translation>Вы собираетесь зашифровать данные только мобильным паролем. Основные типы шифрования (общее, групповое или индивидуальное) сейчас вам недоступны.</translation>
    </message>
    <message id="10039">
        <source>Add main encryption type and continue</source>
        <translation>Добавить основной тип шифрования и продолжить</translation>
    </message>
    <message id="10040">
        <source>This drive is disabled for copying unencrypted data.</source>
        <translation>Копирование незашифрованных данных на этот диск запрещено.</translation>
    </message>
    <message id="10041">
        <source>Password title</source>
        <translation>Название пароля</translation>
    </message>
    <message id="10042">
        <source>Show password title</source>
        <translation>Показывать название пароля</translation>
    </message>
    <message id="10043">
        <source>Password must include upper and lower case characters</source>
        <translation>Пароль должен содержать прописные и строчные буквы</translation>
    </message>
    <message id="10044">
        <source>Password must include numbers</source>
        <translation>Пароль должен содержать цифры</translation>
    </message>
    <message id="10045">
        <source>Passwort must include special symbols as: !"§$%&amp;/()=?#&gt;&lt;,.-:;</source>
        <translation>Пароль должен содержать специальные символы, например: !"§$%&amp;/()=?#&gt;&lt;,.-:;</translation>
    </message>
    <message id="10046">
        <source>Minimal password length: %d</source>
        <translation>Минимальная длина пароля: %d</translation>
    </message>
    <message id="10047">
        <source>The title of a password is the same as the password itself. For security purposes, it is recommended to use the title of a password other than the password itself.</source>
        <translation>Название пароля совпадает с самим паролем. В целях безопасности рекомендуется использовать название, отличающееся от пароля.</translation>
    </message>
    <message id="10050" numerus="yes">
        <source>For security reasons, there is a waiting time until the next login. You can re-enter a password in %n seconds.</source>
        <translation>
            <numerusform>В целях безопасности до следующего входа нужно подождать. Повторите ввод пароля через %n секунду.</numerusform>
            <numerusform>В целях безопасности до следующего входа нужно подождать. Повторите ввод пароля через %n секунды.</numerusform>
            <numerusform>В целях безопасности до следующего входа нужно подождать. Повторите ввод пароля через %n секунд.</numerusform>
        </translation>
    </message>
    <message id="10051">
        <source>Do you want to continue?</source>
        <translation>Вы хотите продолжить?</translation>
    </message>
    <message id="10060">
        <source>Show the manual</source>
        <translation>Открыть руководство</translation>
    </message>
    <message id="20001">
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message id="20002">
        <source>The password contains characters that Vaultion Mobile cannot use. Only characters of the Western European character set (code page 1252) are allowed. Please choose another password.</source>
        <translation>Пароль содержит символы, которые Vaultion Mobile не может использовать. Допускаются только символы западноевропейского набора (кодовая страница 1252). Выберите другой пароль.</translation>
    </message>
    <message id="20003">
        <source>Vaultion Mobile Standard Edition </source>
        <translation>Vaultion Mobile Standard Edition </translation>
    </message>
    <message id="20004">
        <source>Failed to open document.</source>
        <translation>Не удалось открыть документ.</translation>
    </message>
    <message id="20005">
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message id="20006">
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message id="20007">
        <source>Files done: %u</source>
        <translation>Обработано файлов: %u</translation>
    </message>
    <message id="20008">
        <source>These files could not be decrypted to the chosen folder; they are still encrypted where they are:
%s</source>
        <translation>Эти файлы не удалось расшифровать в выбранную папку; они остаются зашифрованными на своём месте:
%s</translation>
    </message>
    <message id="20009">
        <source>These decrypted copies could not be deleted and are still on the disk:</source>
        <translation>Эти расшифрованные копии не удалось удалить, и они остаются на диске:</translation>
    </message>
    <message id="20113">
        <source>These decrypted copies were not where the program made them, so they were not deleted; if they were moved, they may still be readable:</source>
        <translation>Этих расшифрованных копий уже нет там, где программа их создала, поэтому они не удалены; если их переместили, они могут оставаться читаемыми:</translation>
    </message>
    <message id="20130">
        <source>These decrypted copies and copied folders were changed or replaced since the program made them, so they were not deleted:</source>
        <translation>Эти расшифрованные копии и скопированные папки были изменены или заменены после того, как программа их создала, поэтому они не удалены:</translation>
    </message>
    <message id="20132">
        <source>another program still has a deleted copy in it open</source>
        <translation>другая программа всё ещё держит открытой удалённую из неё копию</translation>
    </message>
    <message id="20010">
        <source>A folder cannot be decrypted into itself or into one of its own folders:
%s</source>
        <translation>Папку нельзя расшифровать в неё саму или в одну из её вложенных папок:
%s</translation>
    </message>
    <message id="20011">
        <source>These files could not be processed and are as they were:</source>
        <translation>Эти файлы не удалось обработать, они остались без изменений:</translation>
    </message>
    <message id="20012">
        <source>the file is in use by another program</source>
        <translation>файл используется другой программой</translation>
    </message>
    <message id="20013">
        <source>the file no longer exists</source>
        <translation>файл больше не существует</translation>
    </message>
    <message id="20129">
        <source>the device is no longer there</source>
        <translation>носитель больше не доступен</translation>
    </message>
    <message id="20131">
        <source>the file has more than one name (a hard link)</source>
        <translation>у файла больше одного имени (жёсткая ссылка)</translation>
    </message>
    <message id="20014">
        <source>access denied: you may not change the file, or your password does not open it</source>
        <translation>доступ запрещён: вы не можете изменять файл, или ваш пароль его не открывает</translation>
    </message>
    <message id="20015">
        <source>the disk is full</source>
        <translation>диск заполнен</translation>
    </message>
    <message id="20016">
        <source>your password does not open this file</source>
        <translation>ваш пароль не открывает этот файл</translation>
    </message>
    <message id="20017">
        <source>error 0x%08X</source>
        <translation>ошибка 0x%08X</translation>
    </message>
    <message id="20120">
        <source>the name cannot be used on this device</source>
        <translation>это имя нельзя использовать на этом носителе</translation>
    </message>
    <message id="20121">
        <source>the name is too long for this device</source>
        <translation>имя слишком длинное для этого носителя</translation>
    </message>
    <message id="20122">
        <source>the file is too large for this device</source>
        <translation>файл слишком велик для этого носителя</translation>
    </message>
    <message id="20123">
        <source>These files were left half done; each is finished the next time it is shown or opened here, with the device present and room on it:</source>
        <translation>Эти файлы обработаны лишь частично; каждый будет доработан, когда его снова покажут или откроют здесь, если носитель подключён и на нём есть место:</translation>
    </message>
    <message id="20133">
        <source>These copies were left unfinished where they were being made and could not be removed:</source>
        <translation>Эти копии остались незавершёнными там, где создавались, и их не удалось удалить:</translation>
    </message>
    <message id="20124">
        <source>an item of that name is already there: the device does not tell upper from lower case in names</source>
        <translation>элемент с таким именем уже есть: носитель не различает в именах прописные и строчные буквы</translation>
    </message>
    <message id="20125">
        <source>the record of interrupted work beside it does not match this file</source>
        <translation>запись о прерванной обработке рядом с ним не соответствует этому файлу</translation>
    </message>
    <message id="20126">
        <source>it was left half done on a device with another sector size and can be finished only there</source>
        <translation>он обработан лишь частично на носителе с другим размером сектора и может быть доработан только там</translation>
    </message>
    <message id="20127">
        <source>it was left half done by another user, and only that user's keys can finish it</source>
        <translation>его частично обработал другой пользователь, и доработать его могут только ключи этого пользователя</translation>
    </message>
    <message id="20128">
        <source>another instance of this program is at work on it</source>
        <translation>другой экземпляр этой программы сейчас работает с ним</translation>
    </message>
    <message id="20020">
        <source>Standard</source>
        <translation>Стандартная</translation>
    </message>
    <message id="20021">
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message id="20022">
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message id="20023">
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message id="20030">
        <source>Open</source>
        <translation>Открыть</translation>
    </message>
    <message id="20031">
        <source>Open with...</source>
        <translation>Открыть с помощью...</translation>
    </message>
    <message id="20032">
        <source>Sort Ascending</source>
        <translation>Сортировка по возрастанию</translation>
    </message>
    <message id="20033">
        <source>Sort Descending</source>
        <translation>Сортировка по убыванию</translation>
    </message>
    <message id="20034">
        <source>Alignment</source>
        <translation>Выравнивание</translation>
    </message>
    <message id="20035">
        <source>Align Left</source>
        <translation>По левому краю</translation>
    </message>
    <message id="20036">
        <source>Align Center</source>
        <translation>По центру</translation>
    </message>
    <message id="20037">
        <source>Align Right</source>
        <translation>По правому краю</translation>
    </message>
    <message id="20040">
        <source>Open with</source>
        <translation>Открыть с помощью</translation>
    </message>
    <message id="20041">
        <source>Choose the program that opens %s:</source>
        <translation>Выберите программу, которая откроет %s:</translation>
    </message>
    <message id="20042">
        <source>No program on this computer is registered for files of this type.</source>
        <translation>На этом компьютере нет программ, зарегистрированных для файлов этого типа.</translation>
    </message>
    <message id="20043">
        <source>No program could open "%s".</source>
        <translation>Ни одна программа не смогла открыть "%s".</translation>
    </message>
    <message id="20044">
        <source>Use "Open with..." to choose a program for it.</source>
        <translation>Выберите для него программу с помощью "Открыть с помощью...".</translation>
    </message>
    <message id="20050">
        <source>Rename</source>
        <translation>Переименовать</translation>
    </message>
    <message id="20051">
        <source>Move to Trash</source>
        <translation>Переместить в корзину</translation>
    </message>
    <message id="20052">
        <source>Properties</source>
        <translation>Свойства</translation>
    </message>
    <message id="20053">
        <source>Opens the file; an encrypted file opens as a decrypted copy</source>
        <translation>Открывает файл; зашифрованный файл открывается как расшифрованная копия</translation>
    </message>
    <message id="20054">
        <source>Opens the file with a program you choose</source>
        <translation>Открывает файл выбранной программой</translation>
    </message>
    <message id="20055">
        <source>Gives the item a new name</source>
        <translation>Даёт элементу новое имя</translation>
    </message>
    <message id="20056">
        <source>Moves the items to the desktop's trash</source>
        <translation>Перемещает элементы в корзину</translation>
    </message>
    <message id="20057">
        <source>Shows the name, type, size, dates, permissions and encryption of the item</source>
        <translation>Показывает имя, тип, размер, даты, права и шифрование элемента</translation>
    </message>
    <message id="20058">
        <source>Properties of %s</source>
        <translation>Свойства: %s</translation>
    </message>
    <message id="20059">
        <source>Name:</source>
        <translation>Имя:</translation>
    </message>
    <message id="20060">
        <source>Type:</source>
        <translation>Тип:</translation>
    </message>
    <message id="20061">
        <source>Folder:</source>
        <translation>Папка:</translation>
    </message>
    <message id="20062">
        <source>Size:</source>
        <translation>Размер:</translation>
    </message>
    <message id="20063">
        <source>Modified:</source>
        <translation>Изменён:</translation>
    </message>
    <message id="20064">
        <source>Accessed:</source>
        <translation>Открыт:</translation>
    </message>
    <message id="20065">
        <source>Permissions:</source>
        <translation>Права:</translation>
    </message>
    <message id="20066">
        <source>Encryption:</source>
        <translation>Шифрование:</translation>
    </message>
    <message id="20080">
        <source>Smart card PIN</source>
        <translation>PIN-код смарт-карты</translation>
    </message>
    <message id="20081">
        <source>The smart card "%s" asks for its PIN. Enter the PIN of the card, not your Vaultion Mobile password:</source>
        <translation>Смарт-карта "%s" запрашивает PIN-код. Введите PIN-код карты, а не пароль Vaultion Mobile:</translation>
    </message>
    <message id="20082">
        <source>A wrong PIN has been entered for this card. Too many wrong PINs lock the card.</source>
        <translation>Для этой карты уже вводился неверный PIN-код. После нескольких неверных попыток карта блокируется.</translation>
    </message>
    <message id="20083">
        <source>This is the last try: one more wrong PIN locks the card.</source>
        <translation>Это последняя попытка: ещё один неверный PIN-код заблокирует карту.</translation>
    </message>
    <message id="20084">
        <source>The smart card "%s" asks for its PIN. Press OK, then enter the PIN on the keypad of the card reader.</source>
        <translation>Смарт-карта "%s" запрашивает PIN-код. Нажмите ОК, а затем введите PIN-код на клавиатуре считывателя карт.</translation>
    </message>
    <message id="20090">
        <source>Not encrypted</source>
        <translation>Не зашифрован</translation>
    </message>
    <message id="20067">
        <source>An item named "%s" already exists here.</source>
        <translation>Здесь уже есть элемент с именем "%s".</translation>
    </message>
    <message id="20068">
        <source>"%s" cannot be used as a name.</source>
        <translation>"%s" нельзя использовать как имя.</translation>
    </message>
    <message id="20069">
        <source>Links are not renamed or moved by this program.</source>
        <translation>Эта программа не переименовывает и не перемещает ссылки.</translation>
    </message>
    <message id="20070">
        <source>An interrupted encryption of "%s" has not been finished yet; the file keeps its name and place until it is.</source>
        <translation>Прерванное шифрование "%s" ещё не завершено; до тех пор файл сохраняет имя и место.</translation>
    </message>
    <message id="20071">
        <source>"%s" could not be renamed: %s</source>
        <translation>Не удалось переименовать "%s": %s</translation>
    </message>
    <message id="20072">
        <source>"%s" could not be moved to the trash.</source>
        <translation>Не удалось переместить "%s" в корзину.</translation>
    </message>
    <message id="20073">
        <source>The folder "%s" stays where it is: an interrupted encryption of "%s" inside it has not been finished yet.</source>
        <translation>Папка "%s" остаётся на месте: прерванное шифрование "%s" в ней ещё не завершено.</translation>
    </message>
    <message id="20074">
        <source>The name "%s" still belongs to an interrupted encryption whose file is gone; choose another name.</source>
        <translation>Имя "%s" всё ещё занято прерванным шифрованием, файл которого исчез; выберите другое имя.</translation>
    </message>
    <message id="20075">
        <source>"%s" could not be renamed: %s. It could not take its name back either and is now named "%s".</source>
        <translation>Не удалось переименовать "%s": %s. Вернуть прежнее имя тоже не удалось; теперь элемент называется "%s".</translation>
    </message>
    <message id="20091">
        <source>%s KB</source>
        <translation>%s КБ</translation>
    </message>
    <message id="20100">
        <source>"%s" stays where it is: its path holds a name that is not valid text (shown with "�"), and the trash could take another item that looks the same instead.</source>
        <translation>Элемент "%s" остаётся на месте: в его пути есть имя, которое не является допустимым текстом (показано с "�"), и корзина могла бы взять вместо него другой элемент, который выглядит так же.</translation>
    </message>
    <message id="20101">
        <source>"%s" is not moved to the trash: it is, or holds, a file decrypted during this session that is still unencrypted, and it would stay readable there. Encrypt it first.</source>
        <translation>Элемент "%s" не перемещается в корзину: это расшифрованный в этом сеансе файл или папка с таким файлом, он всё ещё не зашифрован и остался бы там читаемым. Сначала зашифруйте его.</translation>
    </message>
    <message id="20103">
        <source>The new name still holds "�", which stands for characters of the old name that are not valid text; type the name without it.</source>
        <translation>Новое имя всё ещё содержит "�": этот знак заменяет символы старого имени, которые не являются допустимым текстом. Введите имя без него.</translation>
    </message>
    <message id="20104">
        <source>"%s" cannot be used: "�" stands for characters of a name that are not valid text, so the folder meant is not certain. Open the folder from the file list, or give it a new name there.</source>
        <translation>Нельзя использовать "%s": знак "�" заменяет символы имени, которые не являются допустимым текстом, поэтому неясно, какая папка имеется в виду. Откройте папку из списка файлов или переименуйте её там.</translation>
    </message>
    <message id="20110">
        <source>The program's own files in "%s" (the program, its libraries and its data folder) were left as they are.</source>
        <translation>Собственные файлы программы в "%s" (сама программа, её библиотеки и папка данных) оставлены без изменений.</translation>
    </message>
    <message id="20111">
        <source>The program's own files stay where they are and are not moved to the trash: %s</source>
        <translation>Собственные файлы программы остаются на месте и не перемещаются в корзину: %s</translation>
    </message>
    <message id="20112">
        <source>"%s" stays where it is: no trash folder can be used for it, neither on its device nor in your home folder.</source>
        <translation>Элемент "%s" остаётся на месте: для него нельзя использовать корзину ни на его носителе, ни в вашей домашней папке.</translation>
    </message>
    <message id="21000">
        <source>About Quillmere Vaultion Mobile</source>
        <translation>О программе Quillmere Vaultion Mobile</translation>
    </message>
    <message id="21001">
        <source>Quillmere Vaultion Mobile </source>
        <translation>Quillmere Vaultion Mobile </translation>
    </message>
    <message id="21002">
        <source>Encryption for removable storage. Provided without warranty of any kind.</source>
        <translation>Шифрование данных на съёмных носителях. Предоставляется без каких-либо гарантий.</translation>
    </message>
    <message id="21003">
        <source>Version %s</source>
        <translation>Версия %s</translation>
    </message>
    <message id="21040">
        <source>Login</source>
        <translation>Вход</translation>
    </message>
    <message id="21041">
        <source>Options</source>
        <translation>Параметры</translation>
    </message>
    <message id="21042">
        <source>Client dialog holder</source>
        <translation>Место для страницы диалога</translation>
    </message>
    <message id="21050">
        <source>Your password opens your personal key set. With any other password you are logged in as guest.</source>
        <translation>Ваш пароль открывает ваш личный набор ключей. С любым другим паролем вы войдёте как гость.</translation>
    </message>
    <message id="21051">
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message id="21060">
        <source>Pick your user name to open your key set, or type any other password to log in as guest.</source>
        <translation>Выберите имя пользователя, чтобы открыть свой набор ключей, или введите любой другой пароль, чтобы войти как гость.</translation>
    </message>
    <message id="21061">
        <source>User name:</source>
        <translation>Имя пользователя:</translation>
    </message>
    <message id="21062">
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message id="21340">
        <source>Settings</source>
        <translation>Параметры</translation>
    </message>
    <message id="21341">
        <source>Encryption type</source>
        <translation>Тип шифрования</translation>
    </message>
    <message id="21342">
        <source>Common encryption</source>
        <translation>Общее шифрование</translation>
    </message>
    <message id="21343">
        <source>Group encryption</source>
        <translation>Групповое шифрование</translation>
    </message>
    <message id="21344">
        <source>Individual encryption</source>
        <translation>Индивидуальное шифрование</translation>
    </message>
    <message id="21380">
        <source>Vaultion Mobile user authentication</source>
        <translation>Проверка подлинности пользователя Vaultion Mobile</translation>
    </message>
    <message id="21381">
        <source>Please select your user name and enter your Vaultion Mobile password:</source>
        <translation>Выберите имя пользователя и введите пароль Vaultion Mobile:</translation>
    </message>
    <message id="21382">
        <source>User name:</source>
        <translation>Имя пользователя:</translation>
    </message>
    <message id="21383">
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message id="21384">
        <source>This dialog helps you to identify yourself as Vaultion Mobile user to be granted access to the corporate encryption keys.

You can skip the authorization by pressing Cancel, but in this case your data will be encrypted with mobile key only.</source>
        <translation>В этом окне вы подтверждаете, что являетесь пользователем Vaultion Mobile, чтобы получить доступ к корпоративным ключам шифрования.

Вы можете пропустить проверку, нажав «Отмена», но тогда ваши данные будут зашифрованы только мобильным ключом.</translation>
    </message>
    <message id="21390">
        <source>Quillmere - Vaultion Mobile</source>
        <translation>Quillmere - Vaultion Mobile</translation>
    </message>
    <message id="21391">
        <source>Please enter your password or create new one:</source>
        <translation>Введите пароль или создайте новый:</translation>
    </message>
    <message id="57344">
        <source>Vaultion Mobile</source>
        <translation>Vaultion Mobile</translation>
    </message>
    <message id="59137">
        <source>CAP</source>
        <translation>CAP</translation>
    </message>
    <message id="59138">
        <source>NUM</source>
        <translation>NUM</translation>
    </message>
    <message id="59139">
        <source>SCRL</source>
        <translation>SCRL</translation>
    </message>
</context>
</TS>
